data "quorvel_team_member" "grace" {
  email = "grace@example.com"
}

output "grace" {
  value = "${data.quorvel_team_member.grace.first_name} ${data.quorvel_team_member.grace.last_name} (${data.quorvel_team_member.grace.role})"
}
