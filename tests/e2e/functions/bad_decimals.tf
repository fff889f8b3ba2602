output "bad" {
  value = provider::quorvel::rollout_weights([33.3333, 66.6667])
}
