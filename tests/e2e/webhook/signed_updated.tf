# Renamed, switched on, retagged and without statements: the service's are removed.
resource "quorvel_webhook" "signed" {
  url     = "https://hooks.example.com/quorvel/v2"
  secret  = "whsec-e2e-8f2d1c9a7b"
  enabled = true
  name    = "Audit hook v2"
  tags    = ["audit"]
}
