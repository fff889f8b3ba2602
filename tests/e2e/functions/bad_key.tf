output "bad" {
  value = provider::quorvel::flag_environment_id("shop", "prod/eu", "new-checkout")
}
