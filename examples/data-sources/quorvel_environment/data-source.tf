data "quorvel_environment" "production" {
  project_key = "example-project"
  key         = "production"
}

output "production_color" {
  value = data.quorvel_environment.production.color
}
