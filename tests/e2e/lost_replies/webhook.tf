resource "quorvel_webhook" "lost" {
  url     = "https://hooks.example.com/lost"
  name    = "Lost hook"
  enabled = true
  tags    = ["terraform"]
}
