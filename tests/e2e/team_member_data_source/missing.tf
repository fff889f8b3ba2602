data "quorvel_team_member" "nobody" {
  email = "edsger@example.com"
}
