resource "quorvel_project" "p" {
  key  = "keep"
  name = "Keep"
  environments {
    key   = "production"
    name  = "Production"
    color = "417505"
  }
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
  environments {
    key   = "nowhere"
    name  = "Nowhere"
    color = "123456"
  }
}
