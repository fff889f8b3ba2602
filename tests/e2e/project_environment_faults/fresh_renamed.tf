resource "quorvel_project" "fresh" {
  key  = "fresh"
  name = "Fresh Renamed"
}

resource "quorvel_environment" "e" {
  project_key = quorvel_project.fresh.key
  key         = "stage"
  name        = "Stage"
  color       = "abcdef"
  tags        = ["x"]
}
