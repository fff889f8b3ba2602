terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

provider "quorvel" {
  access_token = "${TOKEN}"
}

resource "quorvel_project" "p" {
  key  = "hosted"
  name = "Hosted"
}
