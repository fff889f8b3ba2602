resource "quorvel_environment" "stage" {
  project_key = quorvel_project.p.key
  key         = "stage"
  name        = "Stage"
  color       = "00ff00"
}
