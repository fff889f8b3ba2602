resource "quorvel_project" "p" {
  count = 6
  key   = "team-${count.index}"
  name  = "Team ${count.index}"
}
