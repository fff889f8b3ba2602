resource "quorvel_environment" "staging" {
  project_key = quorvel_project.example.key
  key         = "staging"
  name        = "Staging"
  color       = "ff00ff"
  default_ttl = 5
  tags        = ["terraform"]
}
