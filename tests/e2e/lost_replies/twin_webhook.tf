resource "quorvel_webhook" "twin" {
  url     = "https://hooks.example.com/twin"
  name    = "Twin hook"
  enabled = true

  lifecycle {
    create_before_destroy = true
  }
}
