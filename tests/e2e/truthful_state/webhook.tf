resource "quorvel_webhook" "w1" {
  url     = "https://hooks.example.com/truth"
  enabled = true
  name    = "w1"
  tags    = ["truth"]
}
