resource "quorvel_webhook" "slow" {
  url     = "https://hooks.example.com/slow"
  name    = "Slow hook"
  enabled = true
}
