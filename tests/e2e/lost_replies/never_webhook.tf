resource "quorvel_webhook" "never" {
  url     = "https://hooks.example.com/never"
  name    = "Never hook"
  enabled = true
}
