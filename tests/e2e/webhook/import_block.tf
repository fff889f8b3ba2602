import {
  to = quorvel_webhook.seeded
  id = "5f3a0c1d2e4b6a7980c1d2e3"
}
