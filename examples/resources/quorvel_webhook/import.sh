# ID: the identifier the service gave the webhook (24 hexadecimal digits, its `id`)
terraform import quorvel_webhook.example 5f3a0c1d2e4b6a7980c1d2e3
