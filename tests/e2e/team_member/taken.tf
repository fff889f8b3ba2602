resource "quorvel_team_member" "ada_again" {
  email = "ada@example.com"
  role  = "reader"
}
