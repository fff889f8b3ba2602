resource "quorvel_project" "p" {
  key  = "kept"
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
