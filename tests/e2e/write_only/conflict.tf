resource "quorvel_webhook" "both" {
  url       = "https://hooks.example.com/both"
  secret    = "whsec-plain-conflict"
  secret_wo = "whsec-wo-conflict"
  enabled   = true
}
