resource "quorvel_team_member" "example" {
  email      = "katherine@example.com"
  first_name = "Katherine"
  last_name  = "Johnson"
  role       = "writer"
}
