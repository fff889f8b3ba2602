data "quorvel_team_member" "example" {
  email = "ada@example.com"
}

output "example_member_role" {
  value = data.quorvel_team_member.example.role
}
