data "quorvel_project" "example" {
  key = "example-project"
}

output "example_project_environments" {
  value = [for env in data.quorvel_project.example.environments : env.key]
}
