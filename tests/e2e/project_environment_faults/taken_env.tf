resource "quorvel_environment" "prod" {
  project_key = quorvel_project.fresh.key
  key         = "production"
  name        = "Production"
  color       = "417505"
}
