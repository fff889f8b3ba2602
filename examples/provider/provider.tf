terraform {
  required_providers {
    quorvel = {
      source = "quorvel/quorvel"
    }
  }
}

# The token is better given through QUORVEL_ACCESS_TOKEN than written here.
provider "quorvel" {
  access_token = var.quorvel_access_token
}

variable "quorvel_access_token" {
  type      = string
  sensitive = true
}
