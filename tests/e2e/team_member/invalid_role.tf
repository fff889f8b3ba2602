resource "quorvel_team_member" "bad" {
  email = "bad@example.com"
  role  = "Admin"
}
