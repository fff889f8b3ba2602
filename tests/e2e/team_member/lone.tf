resource "quorvel_team_member" "lone" {
  email = "lone@example.com"
  role  = "reader"
}
