terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

provider "quorvel" {
  access_token = "${TOKEN}"
  api_host     = "${URL}"
}
