# Two objects of each type: a no-change plan refreshes each with one GET.
resource "quorvel_project" "p" {
  count = 2
  key   = "refresh-${count.index}"
  name  = "Refresh ${count.index}"
}

resource "quorvel_environment" "e" {
  count       = 2
  project_key = quorvel_project.p[count.index].key
  key         = "stage"
  name        = "Stage"
  color       = "abcdef"
}

resource "quorvel_feature_flag" "f" {
  count          = 2
  project_key    = quorvel_project.p[0].key
  key            = "flag-${count.index}"
  name           = "Flag ${count.index}"
  variation_type = "boolean"

  variations {
    value = "true"
  }
  variations {
    value = "false"
  }
}

resource "quorvel_webhook" "w" {
  count   = 2
  url     = "https://hooks.example.com/refresh-${count.index}"
  name    = "Refresh ${count.index}"
  enabled = true
}

resource "quorvel_segment" "s" {
  count       = 2
  project_key = quorvel_project.p[0].key
  env_key     = quorvel_environment.e[0].key
  key         = "segment-${count.index}"
  name        = "Segment ${count.index}"
}
