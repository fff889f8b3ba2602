data "quorvel_environment" "e" {
  project_key = "lookup"
  key         = "qa"
}

output "api_key" {
  value = data.quorvel_environment.e.api_key
}
