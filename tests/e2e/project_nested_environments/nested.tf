resource "quorvel_project" "p" {
  key  = "nested"
  name = "Nested"
  environments {
    key   = "production"
    name  = "Production"
    color = "417505"
  }
  environments {
    key              = "test"
    name             = "Test"
    color            = "f5a623"
    default_ttl      = 3
    require_comments = true
    confirm_changes  = true
  }
}
