output "bad" {
  value = provider::quorvel::rollout_weights([60, 39])
}
