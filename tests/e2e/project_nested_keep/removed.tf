resource "quorvel_project" "p" {
  key  = "keep"
  name = "Keep"
  environments {
    key   = "test"
    name  = "Test"
    color = "f5a623"
  }
  environments {
    key   = "staging"
    name  = "Staging"
    color = "0000ff"
  }
}
