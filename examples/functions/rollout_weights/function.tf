# Percentages with up to 3 decimals, in variation order, to the weights a rollout takes.
output "thirds_rollout_weights" {
  value = provider::quorvel::rollout_weights([33.333, 33.333, 33.334]) # [33333, 33333, 33334]
}
