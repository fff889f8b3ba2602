resource "quorvel_project" "p" {
  key  = "keep"
  name = "Keep"
  environments {
    key   = "qa"
    name  = "QA"
    color = "00ff00"
  }
  environments {
    key   = "staging"
    name  = "Staging"
    color = "0000ff"
  }
}
