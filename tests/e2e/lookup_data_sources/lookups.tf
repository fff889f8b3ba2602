data "quorvel_project" "p" {
  key = "lookup"
}

data "quorvel_environment" "e" {
  project_key = "lookup"
  key         = "qa"
}

output "project" {
  value = "${data.quorvel_project.p.name} tags=${join(",", data.quorvel_project.p.tags)} envs=${join(",", [for e in data.quorvel_project.p.environments : e.key])}"
}

output "environment" {
  value = "${data.quorvel_environment.e.id} ${data.quorvel_environment.e.name} ${data.quorvel_environment.e.color} ttl=${data.quorvel_environment.e.default_ttl} secure=${data.quorvel_environment.e.secure_mode} confirm=${data.quorvel_environment.e.confirm_changes} tags=${join(",", data.quorvel_environment.e.tags)}"
}

output "same_sdk_key" {
  value = nonsensitive(data.quorvel_environment.e.api_key == quorvel_environment.e.api_key)
}

output "api_key" {
  value     = data.quorvel_environment.e.api_key
  sensitive = true
}
