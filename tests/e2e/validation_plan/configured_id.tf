# The service assigns every ID: configuring one is refused at plan.
resource "quorvel_webhook" "with_id" {
  id      = "5f3a0c1d2e4b6a7980c1d2e3"
  url     = "https://hooks.example.com/ok"
  enabled = true
}
