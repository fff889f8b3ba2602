terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel" }
  }
}

provider "quorvel" {
  access_token = "${TOKEN}"
  api_host     = "http://127.0.0.1:99999"
}

resource "quorvel_project" "p" {
  key  = "never-sent"
  name = "Never sent"
}
