resource "quorvel_project" "p" {
  key  = "nested"
  name = "Nested"
}

output "env_keys" {
  value = join(",", [for e in quorvel_project.p.environments : e.key])
}

output "first_api_key" {
  value     = quorvel_project.p.environments[0].api_key
  sensitive = true
}
