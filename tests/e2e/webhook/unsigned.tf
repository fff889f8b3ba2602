resource "quorvel_webhook" "unsigned" {
  url     = "https://hooks.example.com/plain"
  enabled = true
}
