resource "quorvel_webhook" "h" {
  url     = "https://example.com/signed"
  name    = "Signed later"
  enabled = true
}
