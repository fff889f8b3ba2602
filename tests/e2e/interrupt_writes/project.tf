resource "quorvel_project" "slow" {
  key  = "slow"
  name = "Slow"
}
