output "w" {
  value = provider::quorvel::rollout_weights([60, 40])
}

output "thirds" {
  value = provider::quorvel::rollout_weights([33.333, 33.333, 33.334])
}

output "flag" {
  value = provider::quorvel::flag_id("shop", "new-checkout")
}

output "flag_env" {
  value = provider::quorvel::flag_environment_id("shop", "prod", "new-checkout")
}
