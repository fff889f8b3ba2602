resource "quorvel_project" "p" {
  key  = "gone"
  name = "Gone"
}

resource "quorvel_environment" "e" {
  project_key = quorvel_project.p.key
  key         = "stage"
  name        = "Stage"
  color       = "abcdef"
}
