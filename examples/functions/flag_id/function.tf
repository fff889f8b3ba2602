# The ID of the flag quorvel_feature_flag.checkout, e.g. for an import block.
output "checkout_flag_id" {
  value = provider::quorvel::flag_id("example-project", "new-checkout")
}
