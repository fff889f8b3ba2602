terraform {
  required_providers {
    quorvel = { source = "quorvel/quorvel", version = "1.2.1" }
  }
}

provider "quorvel" {
  access_token = "${TOKEN}"
  api_host     = "${URL}"
}

resource "quorvel_project" "installed" {
  key  = "installed"
  name = "Installed from the mirror"
}
