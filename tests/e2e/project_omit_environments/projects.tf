resource "quorvel_project" "bare" {
  key  = "bare"
  name = "Bare"
}

resource "quorvel_project" "listed" {
  key  = "listed"
  name = "Listed"
  environments {
    key   = "production"
    name  = "Production"
    color = "ff0000"
  }
}

resource "quorvel_environment" "stage" {
  project_key = quorvel_project.bare.key
  key         = "stage"
  name        = "Stage"
  color       = "00ff00"
}

output "stage_api_key" {
  value     = quorvel_environment.stage.api_key
  sensitive = true
}
