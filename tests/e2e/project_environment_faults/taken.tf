resource "quorvel_project" "taken" {
  key  = "legacy"
  name = "Mine"
}
