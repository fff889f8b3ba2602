data "quorvel_project" "bad" {
  key = "-bad key"
}
