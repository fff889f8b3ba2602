resource "quorvel_project" "bad" {
  key  = "-bad"
  name = "Bad"
  tags = ["a/b"]
}

resource "quorvel_environment" "bad" {
  project_key = "nested"
  key         = "ok"
  name        = "Bad"
  color       = "000000"
  default_ttl = 61
}

resource "quorvel_environment" "no_project" {
  key   = "orphan"
  name  = "Orphan"
  color = "000000"
}
