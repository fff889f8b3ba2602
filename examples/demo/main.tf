# The demo configuration: a project with an environment, and a team member looked up by address.
terraform {
  required_providers {
    quorvel = {
      source = "quorvel/quorvel"
    }
  }
}

# Credentials and host come from QUORVEL_ACCESS_TOKEN and QUORVEL_API_HOST.
provider "quorvel" {}

resource "quorvel_project" "demo" {
  key  = "demo"
  name = "Demo project"
  tags = ["terraform", "demo"]
}

resource "quorvel_environment" "staging" {
  project_key = quorvel_project.demo.key
  key         = "staging"
  name        = "Staging"
  color       = "ffaa00"
  default_ttl = 5
}

data "quorvel_team_member" "grace" {
  email = "grace@example.com"
}

output "grace" {
  value = "${data.quorvel_team_member.grace.first_name} ${data.quorvel_team_member.grace.last_name} is ${data.quorvel_team_member.grace.role}"
}

output "staging_client_side_id" {
  value     = quorvel_environment.staging.client_side_id
  sensitive = true
}
